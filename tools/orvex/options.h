// The orvex command line: which options each subcommand takes, their ranges, and the
// usage and help texts printed from the same tables.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/orvex/commands.h"

namespace orvex {

enum class ParseResult { kOk, kHelp, kUsageError };

// Whether `name` is one of the subcommands.
bool IsCommand(const std::string& name);

// Parses the arguments after the subcommand name. kHelp when --help or -h is among them;
// kUsageError, with *error set, for an unknown option, an option that does not apply to
// the command, a missing or out-of-range value, a missing required option or the wrong
// number of IN/OUT arguments.
ParseResult ParseCommandLine(const std::string& command, const std::vector<std::string>& args, Options* o,
                             std::string* error);

// The usage line of `command`, or of every command when it is empty.
void PrintUsage(FILE* f, const std::string& command);
// The options, formats and an example of `command`; the whole program when it is empty.
void PrintHelp(FILE* f, const std::string& command);

}  // namespace orvex
