/*
 * Describes the studio tools as JSON records with a name, a description and an input schema.
 * tool_table is the base list for the studio's own agent. agent_tools starts with tools that exist
 * just for outside agents, then derives the rest from tool_table, so a change to a shared tool's
 * text or schema reaches both lists. The names in tool_table have to match those run_tool compares
 * against.
 */
#include "studio/tool_table.h"

#include <nlohmann/json.hpp>
#include <string>

namespace studio {

using nlohmann::json;

namespace {

// A null required leaves the key out of the schema altogether, which is how a tool such as
// view_panel declares that no argument is needed.
json tool(const std::string& name, const std::string& description, json properties, json required = nullptr) {
  json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.is_null()) schema["required"] = std::move(required);
  return {{"name", name}, {"description", description}, {"input_schema", std::move(schema)}};
}

json text_property(const char* description) { return {{"type", "string"}, {"description", description}}; }
// Parameter names differ from plugin to plugin, so the schema accepts any key and fixes just the
// value type: {"mix": 0.5} fits, {"mix": "high"} does not.
json settings_property() { return {{"type", "object"}, {"additionalProperties", {{"type", "number"}}}}; }

// Built once on first use; each schema that uses it takes its own copy.
const json& slug_property() {
  static const json p = text_property("The plugin's folder name: lowercase letters, digits and dashes.");
  return p;
}

}  // namespace

// A tool added here also needs a branch in run_tool, or its calls are answered with "No tool
// named". It also appears in agent_tools unless it is skipped there.
json tool_table() {
  json out = json::array();
  out.push_back(
      tool("write_plugin",
           "Replace the plugin's source with this complete Rust file, compile it and run the listening test "
           "at default settings. Returns compile errors, or the listening report.",
           {{"source", text_property("The whole src/lib.rs")}}, json::array({"source"})));
  out.push_back(
      tool("listen",
           "Run the listening test on the current plugin with some knobs set (parameter name to value in its "
           "own unit). Use it to hear extremes and combinations.",
           {{"set", settings_property()}}, json::array({"set"})));
  // The schema requires three arguments. That a stage also needs from is not expressed in it;
  // make_art checks this itself and answers with text the model can act on.
  out.push_back(
      tool("make_art",
           "Generate one image into the plugin's assets and see it. kind: background (an empty faceplate; "
           "size WxH = the "
           "panel size), knob (cut out, pointer up; size = pixels, e.g. 256), picture (anything else; size "
           "WxH), stage (the "
           "picture `from` with one change; same size), badge (a logo or emblem cut out from its background; "
           "give the exact "
           "wording; size = width).",
           {{"kind", {{"type", "string"}, {"enum", {"background", "knob", "picture", "stage", "badge"}}}},
            {"description",
             text_property("What it looks like, concretely: materials, colours, era, light. For a stage: "
                           "only what has changed.")},
            {"file", text_property("File name to save as, e.g. bg.png")},
            {"size", {{"type", "string"}}},
            {"from", text_property("stage only: the file name of the first picture")}},
           json::array({"kind", "description", "file"})));
  // The schema asks for no more than an object. The panel's form is checked by panel_spec::decode
  // in write_panel, whose error text goes back to the model.
  out.push_back(
      tool("write_panel",
           "Replace panel.json. Returns the problems found (unknown parameters, missing images, controls off "
           "the panel, parameters without a control), or ok.",
           {{"panel", {{"type", "object"}}}}, json::array({"panel"})));
  out.push_back(tool(
      "view_panel",
      "See the panel as the person sees it, optionally with some knobs set (to check a stages picture at "
      "its extremes).",
      {{"set", settings_property()}}));
  // The summary becomes Session::done, and that ends the turn.
  out.push_back(
      tool("finish",
           "The plugin is ready for the person to play. Only after a clean listening report and a panel you "
           "have looked at.",
           {{"summary", text_property("Two or three plain sentences for the person.")}},
           json::array({"summary"})));
  return out;
}

// The tools written out here carry the studio_ prefix in their names already; those taken from
// tool_table get it in the loop.
json agent_tools() {
  json out = json::array();
  out.push_back(
      tool("studio_guide",
           "Plugin Studio: read this first. How to write an Tembrix plugin (the SDK, a complete effect and "
           "instrument, the panel format, the rules) and how the studio_ tools fit together.",
           json::object()));
  out.push_back(tool("studio_list",
                     "Plugin Studio: the plugins made on this computer (slug, name, kind, parameters).",
                     json::object()));
  out.push_back(tool(
      "studio_add_image",
      "Plugin Studio: copy a picture from this computer into the plugin's assets, to use in its panel (a "
      "faceplate, a knob seen from above with its pointer up, a logo). Free.",
      {{"slug", slug_property()},
       {"file", text_property("Name to save as, e.g. bg.png")},
       {"path", text_property("The picture's full path (PNG or JPEG)")}},
      json::array({"slug", "file", "path"})));
  out.push_back(tool(
      "studio_submit",
      "Plugin Studio: hand the plugin in for review. Tembrix opens it, listens to it and reads its code; "
      "if it passes it is published in the free gallery as VST3, Audio Unit and CLAP. Only when the "
      "person asks for it.",
      {{"slug", slug_property()},
       {"summary", text_property("Two or three plain sentences: what it does and what to try first.")}},
      json::array({"slug", "summary"})));
  for (const json& own : tool_table()) {
    const std::string name = own["name"].get<std::string>();
    // finish works by setting done in the Session, which is read by the turn loop. An outside
    // agent's call gets a Session of its own that is dropped afterwards, so the tool would have no
    // effect there.
    if (name == "finish") continue;
    json schema = own["input_schema"];
    // An outside agent has no current plugin, so each call must name its folder. For listen the
    // properties become set and slug, and required becomes ["slug", "set"].
    schema["properties"]["slug"] = slug_property();
    json required = json::array({"slug"});
    // view_panel has no required list, so it ends up with ["slug"] alone. The old list is read to
    // its end before the next statement replaces it.
    if (auto it = schema.find("required"); it != schema.end())
      for (const json& r : *it) required.push_back(r);
    schema["required"] = std::move(required);
    std::string description = "Plugin Studio: " + own["description"].get<std::string>();
    // The price is mentioned just in this list, next to the free way to bring a picture; the
    // studio agent's own description stays without it.
    if (name == "make_art")
      description += " Costs Tembrix credits (about 9 cents an image); studio_add_image is free.";
    // make_art becomes studio_make_art here; ToolJob::tool holds the name with the prefix taken
    // off again, as run_tool expects.
    out.push_back(
        {{"name", "studio_" + name}, {"description", description}, {"input_schema", std::move(schema)}});
  }
  return out;
}

}  // namespace studio
