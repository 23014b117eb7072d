#pragma once
// The framework's date: one moment, made from the system's wall clock.
// TotalSeconds counts from 1904-01-01 00:00:00 UTC (a moment, not a reading of
// the local clock); the texts show it in the local time zone and the user's
// formats.
#include <string>

namespace fw {

class Date {
public:
    // Seconds from 1904-01-01 to 1970-01-01: 24107 days.
    static constexpr double kSecondsFrom1904To1970 = 2082844800.0;

    // The current date and time.
    Date();

    double TotalSeconds() const { return unix_ + kSecondsFrom1904To1970; }
    void setTotalSeconds(double seconds) { unix_ = seconds - kSecondsFrom1904To1970; }

    // The time of day in hours and minutes ("3:07 PM", "15:07").
    std::string ShortTime() const;
    // The date with the month's abbreviated name ("Jan 5, 2024").
    std::string AbbreviatedDate() const;

private:
    double unix_; // seconds since 1970-01-01 00:00:00 UTC
};

} // namespace fw
