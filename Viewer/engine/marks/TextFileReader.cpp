/*
 * Reads a text file line by line through a read-only mapping of the whole file. Open maps the file
 * and guesses its encoding from a byte-order mark or from its first two bytes. ReadLine walks the
 * view one code unit at a time to the next line feed, skips a mark at the start of each line, and
 * Convert turns the bytes into wide characters in m_line. Options decide whether blanks are
 * trimmed and empty lines skipped; a conversion failure sets m_failed and ends that call.
 */
#include "Viewer/engine/marks/TextFileReader.h"
#include <cstring>
#include <new>
#include <span>

namespace {

constexpr BYTE Utf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr BYTE LittleEndianMark[] = {0xFF, 0xFE};
constexpr BYTE BigEndianMark[] = {0xFE, 0xFF};

bool StartsWith(const BYTE* bytes, DWORD count, std::span<const BYTE> mark) noexcept
{
    return count >= mark.size() && !std::memcmp(bytes, mark.data(), mark.size());
}

std::span<const BYTE> MarkOf(CTextFileReader::Encoding encoding) noexcept
{
    switch (encoding) {
    case CTextFileReader::Encoding::Utf8: return Utf8Mark;
    case CTextFileReader::Encoding::Utf16LittleEndian: return LittleEndianMark;
    case CTextFileReader::Encoding::Utf16BigEndian: return BigEndianMark;
    default: return {};
    }
}

CTextFileReader::Encoding Detect(const BYTE* bytes, DWORD size) noexcept
{
    using E = CTextFileReader::Encoding;
    // The UTF-8 mark is checked first since it needs three bytes; the other tests read two.
    if (StartsWith(bytes, size, Utf8Mark)) return E::Utf8;
    if (size < 2) return E::Ansi;
    // Without a mark, a non-zero byte followed by zero, as "A" in little-endian UTF-16, means
    // little-endian and the reverse big-endian; anything else is read as ANSI.
    if (StartsWith(bytes, size, LittleEndianMark) || (bytes[0] && !bytes[1])) return E::Utf16LittleEndian;
    if (StartsWith(bytes, size, BigEndianMark) || (!bytes[0] && bytes[1])) return E::Utf16BigEndian;
    return E::Ansi;
}

bool IsBlank(wchar_t c) noexcept { return c == L' ' || c == L'\t'; }

}  // namespace

bool CTextFileReader::Open(const wchar_t* path) noexcept
{
    Close();
    m_file = UniqueHandle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file.Get(), &size)) {
        // The error is saved around Close, whose calls may overwrite it.
        const DWORD error = GetLastError();
        Close();
        SetLastError(error);
        return false;
    }
    // m_left is a DWORD, so files of 4 GiB or more are refused.
    if (size.QuadPart >= 0x100000000ll) {
        Close();
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    // An empty file opens with no mapping and encoding None; ReadLine then returns false at once.
    if (size.QuadPart == 0) return true;
    m_mapping = UniqueHandle(CreateFileMappingW(m_file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (m_mapping) m_view = static_cast<const BYTE*>(MapViewOfFile(m_mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!m_view) {
        const DWORD error = GetLastError();
        Close();
        SetLastError(error);
        return false;
    }
    m_position = m_view;
    m_left = size.LowPart;
    // The mark is not skipped here; ReadLine skips it at the start of each line.
    m_encoding = Detect(m_view, m_left);
    return true;
}

void CTextFileReader::Close() noexcept
{
    if (m_view) UnmapViewOfFile(m_view);
    m_view = m_position = nullptr;
    m_left = 0;
    m_mapping.Close();
    m_file.Close();
    m_encoding = Encoding::None;
    m_failed = false;
    m_line.clear();
    m_line.shrink_to_fit();
}

bool CTextFileReader::ReadLine() noexcept
{
    const bool wide = m_encoding == Encoding::Utf16LittleEndian || m_encoding == Encoding::Utf16BigEndian;
    const DWORD unit = wide ? 2 : 1;
    m_failed = false;
    for (;;) {
        m_line.clear();
        // Fewer bytes than one unit left ends the file.
        if (m_left < unit) {
            m_left = 0;
            return false;
        }
        // Text pasted together from several files may carry a mark at the start of any line.
        const std::span<const BYTE> mark = MarkOf(m_encoding);
        if (!mark.empty() && StartsWith(m_position, m_left, mark)) {
            m_position += mark.size();
            m_left -= DWORD(mark.size());
        }
        const BYTE* start = m_position;
        DWORD length = 0;  // in bytes, a whole number of units
        // The line feed is 0A 00 in little-endian UTF-16 and 00 0A in big-endian; narrow encodings
        // compare only the first byte, 0A.
        const BYTE lineFeed[2] = {m_encoding == Encoding::Utf16BigEndian ? BYTE(0) : BYTE(0x0A),
                                  m_encoding == Encoding::Utf16BigEndian ? BYTE(0x0A) : BYTE(0)};
        // Stepping by whole units keeps UTF-16 aligned, so a 0A byte inside another character is
        // not taken for a feed. Example: little-endian bytes 41 00 0A 00 42 00 give "A", then "B"
        // without a feed.
        while (length + unit <= m_left &&
               !(start[length] == lineFeed[0] && (!wide || start[length + 1] == lineFeed[1])))
            length += unit;
        const bool ended = length + unit <= m_left;
        // The feed is consumed but not kept in the line; a last line without one takes the rest.
        m_position += length + (ended ? unit : 0);
        m_left -= length + (ended ? unit : 0);
        if (!ended) m_left = 0;  // an odd byte after the last UTF-16 unit is no text

        // The position is already past the failed line, so a following call goes on with the next
        // line.
        if (!Convert(start, length)) {
            m_line.clear();
            m_failed = true;
            return false;
        }
        size_t first = 0;
        if (m_options & DropLeadingBlanks)
            while (first < m_line.size() && IsBlank(m_line[first])) ++first;
        size_t end = m_line.size();
        // A trailing carriage return is always cut, so CRLF files give the same lines; blanks go
        // only as the options say.
        while (end > first && (m_line[end - 1] == L'\r' || ((m_options & DropTrailingBlanks) && IsBlank(m_line[end - 1]))))
            --end;
        m_line.erase(end);
        m_line.erase(0, first);
        if (m_line.empty() && (m_options & SkipEmptyLines)) continue;
        return true;
    }
}

bool CTextFileReader::Convert(const BYTE* bytes, size_t count) noexcept
{
    try {
        if (m_encoding == Encoding::Utf16LittleEndian || m_encoding == Encoding::Utf16BigEndian) {
            // An odd last byte of the line is ignored; each pair is assembled in the file's byte
            // order.
            m_line.resize(count / 2);
            for (size_t i = 0; i < m_line.size(); ++i) {
                const BYTE first = bytes[2 * i], second = bytes[2 * i + 1];
                m_line[i] = m_encoding == Encoding::Utf16LittleEndian ? wchar_t(first | second << 8)
                                                                       : wchar_t(second | first << 8);
            }
            return true;
        }
        // MultiByteToWideChar fails on zero length, so an empty line returns here.
        if (!count) return true;
        const UINT codePage = m_encoding == Encoding::Utf8 ? CP_UTF8 : m_codePage;
        // A broken UTF-8 sequence fails the line rather than turning into replacement characters
        // that would be written back in place of what the file held.
        const DWORD flags = m_encoding == Encoding::Utf8 ? MB_ERR_INVALID_CHARS : 0;
        const auto* chars = reinterpret_cast<const char*>(bytes);
        const int needed = MultiByteToWideChar(codePage, flags, chars, int(count), nullptr, 0);
        if (needed <= 0) return false;
        m_line.resize(size_t(needed));
        return MultiByteToWideChar(codePage, flags, chars, int(count), m_line.data(), needed) == needed;
    } catch (const std::bad_alloc&) {
        m_line.clear();
        SetLastError(ERROR_OUTOFMEMORY);
        return false;
    }
}
