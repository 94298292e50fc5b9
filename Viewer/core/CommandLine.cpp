/*
 * Splits a command line into pointers into one owned copy of its text, then answers the viewer's
 * option queries from those pointers. Tokenizing happens once, in the constructor. FindOption
 * locates a switch, and GetOptionValue reads its value and may mark the next argument consumed.
 * GetPositionalArgument skips consumed arguments, so option reads must come before the free
 * arguments are collected.
 */
#include "Viewer/core/CommandLine.h"
#include <cwctype>
#include <cstdlib>

namespace {

// Argument 0 when the text lacks the program path; the tokenizer writes only into the text, never
// through this pointer.
constexpr wchar_t kPlaceholder[] = L"exe";
constexpr size_t kMaxOptionName = 255;

// Only the space character separates; a tab stays inside an argument.
bool IsBlank(wchar_t c) noexcept { return c == L' '; }

bool SameText(std::wstring_view a, std::wstring_view b, bool caseSensitive) noexcept
{
    if (a.size() != b.size()) return false;
    if (caseSensitive) return a == b;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

CommandLine::CommandLine(std::wstring_view switchCharacters) : m_switchCharacters(switchCharacters)
{
    Tokenize(GetCommandLineW(), false);
}

CommandLine::CommandLine(std::wstring_view text, bool placeholder, std::wstring_view switchCharacters)
    : m_switchCharacters(switchCharacters)
{
    Tokenize(text, placeholder);
}

void CommandLine::Tokenize(std::wstring_view text, bool placeholder)
{
    // The arguments point into this copy, so it must live as long as the object; the added
    // terminator tells the tokenizer where to stop.
    m_text = std::make_unique<wchar_t[]>(text.size() + 1);
    text.copy(m_text.get(), text.size());
    m_text[text.size()] = L'\0';
    m_count = TokenizeCommandLine(m_text.get(), m_arguments.data(), Capacity, placeholder);
}

int CommandLine::TokenizeCommandLine(wchar_t* text, wchar_t** arguments, int capacity, bool placeholder)
{
    int count = 0;
    if (placeholder && capacity > 0) arguments[count++] = const_cast<wchar_t*>(kPlaceholder);
    bool quoted = false;  // a plain argument that ended at a double quote opens a quoted one
    // Stops at capacity; any text beyond is left unsplit and ignored.
    while (*text && count < capacity) {
        if (!quoted) {
            while (IsBlank(*text)) ++text;
            if (!*text) break;
            if (*text == L'"') {
                quoted = true;
                ++text;
            }
        }
        arguments[count++] = text;
        if (quoted) {
            while (*text && *text != L'"') ++text;
            quoted = false;
            // The closing quote is overwritten with the terminator, ending the argument.
            if (*text) *text++ = L'\0';
        } else {
            while (*text && !IsBlank(*text) && *text != L'"') ++text;
            // Example: x"y z" w gives x, then y z, then w: the quote ends x and opens the next
            // argument with no blank between.
            if (*text == L'"') quoted = true;
            if (*text) *text++ = L'\0';
        }
    }
    return count;
}

std::wstring CommandLine::GetArgument(int index) const
{
    if (index < 0 || index >= m_count) return {};
    return m_arguments[index];
}

bool CommandLine::IsSwitch(int index) const noexcept
{
    if (index < 0 || index >= m_count) return false;
    // An empty argument, such as one from "", never counts as a switch.
    wchar_t first = m_arguments[index][0];
    return first != L'\0' && m_switchCharacters.find(first) != std::wstring::npos;
}

bool CommandLine::IsConsumed(int index) const noexcept
{
    return index >= 0 && index < m_count && m_consumed[index];
}

int CommandLine::FindOption(std::wstring_view name, bool caseSensitive) const
{
    // Index 0 is the program, so 0 doubles as not found.
    if (name.empty()) return 0;
    // Example: /c*opyFolder loses its leading switch character and becomes the full name
    // copyFolder with the abbreviation c.
    std::wstring fullName(name.substr(0, kMaxOptionName));
    if (m_switchCharacters.find(fullName[0]) != std::wstring::npos) fullName.erase(0, 1);
    std::wstring abbreviation;
    if (size_t star = fullName.find(L'*'); star != std::wstring::npos) {
        abbreviation = fullName.substr(0, star);
        fullName.erase(star, 1);
    }
    for (int index = 1; index < m_count; ++index) {
        if (!IsSwitch(index)) continue;
        std::wstring_view option(m_arguments[index] + 1);
        // Only the part before the first colon is the name, so -c:D:\x matches c.
        option = option.substr(0, option.find(L':'));
        if (SameText(option, fullName, caseSensitive) ||
            (!abbreviation.empty() && SameText(option, abbreviation, caseSensitive)))
            return index;
    }
    return 0;
}

std::wstring CommandLine::GetOptionValue(std::wstring_view name, std::wstring_view defaultValue, bool caseSensitive)
{
    int index = FindOption(name, caseSensitive);
    if (index == 0) return std::wstring(defaultValue);
    std::wstring_view argument(m_arguments[index]);
    if (size_t colon = argument.find(L':'); colon != std::wstring_view::npos)
        return std::wstring(argument.substr(colon + 1));
    // A following argument serves as the value only when it is no switch, and it is then marked
    // consumed.
    if (index + 1 < m_count && !IsSwitch(index + 1)) {
        m_consumed[index + 1] = true;
        return m_arguments[index + 1];
    }
    return std::wstring(defaultValue);
}

int CommandLine::GetOptionInt(std::wstring_view name, int defaultValue, bool caseSensitive)
{
    // The default goes through text and back, so a missing option yields it unchanged; _wtoi reads
    // only the leading number.
    return _wtoi(GetOptionValue(name, std::to_wstring(defaultValue), caseSensitive).c_str());
}

std::wstring CommandLine::GetPositionalArgument(bool stopAtFirstSwitch, bool firstOnly,
                                                std::wstring_view separator) const
{
    std::wstring result;
    for (int index = 1; index < m_count; ++index) {
        if (IsSwitch(index)) {
            if (stopAtFirstSwitch) break;
            continue;
        }
        if (m_consumed[index]) continue;
        result += m_arguments[index];
        if (firstOnly) break;
        result += separator;
    }
    while (!result.empty() && std::iswspace(result.back())) result.pop_back();
    return result;
}
