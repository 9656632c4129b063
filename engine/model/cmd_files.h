#pragma once
// Where a command may write or delete files: a field of its record, read by the assistant.

namespace commands {

// Where a command may write or delete files. The assistant asks the user before it runs a
// step that reaches outside the open project.
enum class Files : unsigned char {
  project,         // the open project's folder at most
  outside,         // outside the project, whatever the arguments
  at_path,         // outside when "path" names a place outside the project's folder
  at_path_or_dir,  // outside when "path" or "dir" does
  on_confirm,      // outside when "confirm" is true (a dry run otherwise)
};

}  // namespace commands
