#pragma once

#include <string>
#include <string_view>

// The two kinds of name the engine gives files: a result's, beside its source,
// and a staged file's, beside its result, for the encoder to write while it
// runs. They live together because they must never be confused: cleaning up
// staged files must never take a result for one.

// The result's path for a source: the extension of the last path component
// replaced by ".webm", or ".webm" appended where the component has none. Paths
// are bytes, as the file system spells them; nothing is decoded.
std::string output_path_for(const std::string& input_path);

// Two sources whose keys are equal write the same result file, so their jobs
// must never run at the same time.
std::string output_collision_key(const std::string& output_path);

// Slots beyond the first are taken only while another program converts to the
// same result (a second window, or names that the file system folds into one).
inline constexpr int kStagedSlots = 8;
inline constexpr std::string_view kStagedSuffix = ".partial-";

// The staged file names that runs for this result may use, in the order they
// are tried: hidden, in the result's folder, named after the result, and never
// longer than a name in that folder may be (".clip.webm.partial-0" for
// "clip.webm"; `name_max` is that limit, the folder's own unless given). A
// staged name never ends in ".webm", so no result can ever have one: ffmpeg
// is told the format instead of reading it from the name.
std::string staged_result_path(const std::string& output_path, int slot);
std::string staged_result_path(const std::string& output_path, int slot, std::size_t name_max);

// Whether the path's last component has the shape of a staged name. Only such
// names are ever removed as leftovers.
bool is_staged_name(const std::string& path);

// The longest name the folder of `path` takes, in bytes: 255 on most file
// systems, 143 on eCryptfs. A folder that cannot be asked counts as taking
// NAME_MAX: creating a file there then tells what is wrong.
std::size_t longest_name_in_folder_of(const std::string& path);

// 0 when the folder's file system can take the result's name, else why not
// (ENAMETOOLONG).
int result_name_error(const std::string& output_path);

// The folder that holds `path`: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);
