#pragma once
// A setting (a process-wide value the program reads) given a value for a test's scope, and given its
// own back when the scope ends, however the test ends.
#include <utility>

template <class Value>
class ScopedSetting {
public:
    ScopedSetting(Value& setting, Value value) : m_setting(setting), m_saved(std::exchange(setting, value)) {}
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;
    ~ScopedSetting() { m_setting = m_saved; }

private:
    Value& m_setting;
    Value m_saved;
};
