#pragma once
// The least of the framework's Date that the date wrapper takes and gives:
// a point in time counted in seconds from 1 January 1904 00:00:00 GMT.
namespace CoreFoundation {

class Date {
public:
    // Now, from the wall clock.
    Date();
    double TotalSeconds() const { return totalSeconds_; }
    void setTotalSeconds(double seconds) { totalSeconds_ = seconds; }

private:
    double totalSeconds_;
};

} // namespace CoreFoundation
