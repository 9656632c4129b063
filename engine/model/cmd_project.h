#pragma once
// What a command does to the open project: a field of its record, read by the window.

namespace commands {

// What a successful call does to the open project. The window starts afresh (no selection,
// quiet meters, the arrangement fitted) when another project takes its place.
enum class OnProject : unsigned char {
  keeps,       // works in the open project or beside it
  starts_new,  // a new project takes its place
  opens,       // a project read from disk (a folder, an autosave) takes its place
};

}  // namespace commands
