/*
 * Speaks short texts for the frame without blocking it. SpeakTextAsync clips each text and starts
 * a worker thread in the multithreaded apartment that runs Speak. Speak makes the voice through
 * the factory on first use, then hands the text over while holding m_voiceLock. Each thread holds
 * this, so the destructor joins every thread before the voice and the lock are destroyed.
 */
#include "Viewer/ui/frame/FrameSpeech.h"
#include "Viewer/engine/ImageEntry.h"

namespace {
constexpr DWORD kSpeakFlags = SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML;
// The voice class of the system's speech component.
constexpr CLSID kSpVoiceClass = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
}

std::wstring SpokenRatingText(const CImageEntry* entry)
{
    if (!entry) return L"No image!";
    std::wstring text;
    // Values below 1 are left out: rating 3, label 0 and urgency 2 give "Rated 3, Urgency 2", and
    // all three below 1 give "Unrated".
    const auto add = [&text](const wchar_t* word, int32_t value) {
        if (value < 1) return;
        if (!text.empty()) text += L", ";
        text += word + std::to_wstring(value);
    };
    add(L"Rated ", entry->rating);
    add(L"Label ", entry->label);
    add(L"Urgency ", entry->urgency);
    return text.empty() ? L"Unrated" : text;
}

HRESULT CFrameSpeech::CreateSystemVoice(ISpVoice** voice)
{
    return CoCreateInstance(kSpVoiceClass, nullptr, CLSCTX_ALL, __uuidof(ISpVoice), reinterpret_cast<void**>(voice));
}

CFrameSpeech::~CFrameSpeech()
{
    WaitForSpeechThreads();
}

void CFrameSpeech::WaitForSpeechThreads()
{
    for (auto& thread : m_threads) thread->Join();
    m_threads.clear();
}

void CFrameSpeech::SpeakTextAsync(std::wstring_view text)
{
    // Finished threads are dropped before the empty check, so even an empty text prunes the list.
    m_threads.remove_if([](const std::unique_ptr<WorkerThread>& thread) { return !thread->Running(); });
    if (text.empty()) return;
    std::wstring spoken(text.substr(0, MaxSpokenCharacters));
    auto thread = std::make_unique<WorkerThread>();
    // If Start fails, the unique_ptr frees the thread here and nothing is spoken.
    if (SUCCEEDED(thread->Start(
            L"speech", [this, spoken = std::move(spoken)](WorkerThread&) { return Speak(spoken); },
            WorkerApartment::MultiThreaded)))
        m_threads.push_back(std::move(thread));
}

HRESULT CFrameSpeech::Speak(const std::wstring& text)
{
    CriticalSectionScope lock(m_voiceLock);
    // A voice that cannot be made is tried again with the next text.
    if (!m_voice) {
        const HRESULT made = m_factory(&m_voice);
        if (FAILED(made)) return made;
    }
    // With these flags the call returns at once and drops any text still queued or being spoken.
    return m_voice->Speak(text.c_str(), kSpeakFlags, nullptr);
}
