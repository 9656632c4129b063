/*
 * Ties the members of three record types to their JSON keys. Each record_desc builds its table in
 * a local static on the first call, which is thread-safe, and returns that same object afterwards.
 * The pointer argument is never read: it selects the overload, and its type lets
 * argument-dependent lookup find the function in the record's own namespace.
 */
#include "engine/model/outside_records_codec.h"

namespace library {

const model::codec::RecordDesc& record_desc(const Recent*) {
  static const auto d = model::codec::Table<Recent>("Recent")
                            .req<&Recent::path>("path")
                            .req<&Recent::name>("name")
                            .req<&Recent::opened>("opened")
                            .build();
  return d;
}

}  // namespace library

namespace commands {

const model::codec::RecordDesc& record_desc(const CmdSpec*) {
  // Unlike the other two tables, this one describes output only.
  static const auto d = model::codec::Table<CmdSpec>("CmdSpec")
                            .write_only<&CmdSpec::name>("name")
                            .write_only<&CmdSpec::description>("description")
                            .write_only<&CmdSpec::schema>("schema")
                            .write_only<&CmdSpec::read_only>("read_only")
                            .build();
  return d;
}

}  // namespace commands

namespace presets::browse {

const model::codec::RecordDesc& record_desc(const Pt*) {
  static const auto d = model::codec::Table<Pt>("Pt").req<&Pt::x>("x").req<&Pt::y>("y").build();
  return d;
}

}  // namespace presets::browse
