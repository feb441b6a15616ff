#include "events/month_names.hpp"

namespace events {

// "Sept" and "July" stand as the site has always printed them.
const MonthNames months = {
    {"1", "Jan"}, {"2", "Feb"}, {"3", "Mrt"},  {"4", "Apr"},  {"5", "Mei"},  {"6", "Jun"},
    {"7", "Jul"}, {"8", "Aug"}, {"9", "Sept"}, {"10", "Okt"}, {"11", "Nov"}, {"12", "Dec"},
};

const MonthNames monthsLong = {
    {"1", "Januari"},   {"2", "Februari"}, {"3", "Maart"},     {"4", "April"},
    {"5", "Mei"},       {"6", "Juni"},     {"7", "July"},      {"8", "Augustus"},
    {"9", "September"}, {"10", "Oktober"}, {"11", "November"}, {"12", "December"},
};

}  // namespace events
