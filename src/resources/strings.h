// The string table: user texts by number (formula names 500.., function names 900..,
// example files 1500.., status and message texts of the shell).
#pragma once

// The text with this number, or "" when the table has none.
const char* loadString(int id);
