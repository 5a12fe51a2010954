#pragma once

#include <string>
#include <string_view>

// A path as the console prints it. The engine keeps every path as the file
// system's bytes, and a name need not be UTF-8 (a Latin-1 or GBK name from
// another system's archive) nor free of control bytes; printed raw, such a
// name shows as replacement marks at best, and at worst its escape bytes
// drive the person's terminal. Every byte that is not part of a printable
// UTF-8 character is written as `\xNN` instead; all else is left as it is, so
// an ordinary name reads unchanged.
std::string readable_path(std::string_view path);
