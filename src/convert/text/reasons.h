#pragma once

#include <string>
#include <system_error>

#include "convert/text/message.h"

// Why a source was not converted. Words that come from ffmpeg or the system
// (`words`, an error code's message) stay as they are, in English, after the
// program's own sentence: they are what a search or a bug report needs.
namespace reasons {

// ffmpeg's own account of its failure, its most telling line.
Message ffmpeg_said(const std::string& words);
Message ffmpeg_exited(int status);
Message ffmpeg_killed(int signal_number);

// ffmpeg said it could not write its output.
Message disk_full(const std::string& words);
Message not_written(const std::string& words);
// The finished result could not be flushed to the disk.
Message not_flushed(const std::error_code& error);

// The encoder got less of the source than the source itself states.
Message source_ends_early(double encoded_seconds, double source_seconds);
// Reading the source failed (a pulled USB stick, a dropped network share).
Message source_unreadable(const std::string& words);
// The source's data is damaged: ffmpeg could not make pictures or sound of
// it. `words` are ffmpeg's.
Message source_damaged(const std::string& words);
// An MP4 or MOV whose index (the moov atom) was never written: a phone's or
// a camera's recording that was cut off, or a download that stopped early.
Message recording_unfinished(const std::string& words);

// The source is no file's bytes (a named pipe, a device, a folder): opening
// it could block for ever or act on a device. `kind` is the file type from
// stat()'s st_mode.
Message not_a_regular_file(unsigned kind);
// The source is encrypted (DRM): no key, no picture.
Message source_encrypted();
// The reader got no answer from the source within `seconds`.
Message source_unanswered(double seconds);
// FFmpeg's reader died while it read the source.
Message reader_crashed();

// A program (ffmpeg) could not be started.
Message cannot_run(const std::error_code& error, const std::string& program);
// Nothing can be written at the result's path (e.g. permission denied, a
// name too long).
Message cannot_create(const std::error_code& error, const std::string& output_path);
Message broken_link(const std::string& output_path);
// Anything else the system refused while the job ran.
Message system_error(const std::error_code& error);
// A failure the program did not foresee; `what` may be empty.
Message unexpected(const std::string& what);

// "[Errno 2] No such file or directory", as the console has always shown it.
std::string errno_text(const std::error_code& error);
// "0.94": seconds with two decimals, whatever the locale.
std::string seconds_text(double seconds);

}  // namespace reasons
