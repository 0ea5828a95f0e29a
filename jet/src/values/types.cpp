/*
 * Turns a file format into a fixed display label through a switch without a default, so a value
 * that matches no case reaches the last return.
 */
#include "jet/types.h"

namespace jet {

std::string_view format_name(file_format f)
{
    switch (f) {
    case file_format::jet3: return "Jet 3 (Access 97)";
    case file_format::jet4: return "Jet 4 (Access 2000-2003)";
    case file_format::ace12: return "ACE 12 (Access 2007)";
    case file_format::ace14: return "ACE 14 (Access 2010)";
    case file_format::ace15: return "ACE 15 (Access 2013)";
    case file_format::ace16: return "ACE 16 (Access 2016)";
    case file_format::ace17: return "ACE 17 (Access 2019)";
    }
    return "unknown";
}

} // namespace jet
