#pragma once

namespace estados::front {

/// `estados count`: the arguments after the command's name.
int count_command(int argc, char** argv);
/// `estados check`.
int check_command(int argc, char** argv);

extern const char* const count_help;
extern const char* const check_help;

}  // namespace estados::front
