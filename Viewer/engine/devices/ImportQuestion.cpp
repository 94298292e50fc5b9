#include "Viewer/engine/devices/ImportQuestion.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/FrameMessages.h"
#include <algorithm>

namespace {
// As long as the import waits for a busy camera: a user away from the computer keeps the file.
constexpr DWORD kAnswerMilliseconds = 10 * 60 * 1000;

// Set while the window's thread asks: a question queued meanwhile, whose wake-up runs inside the
// box's modal loop, is asked by the loop already asking once that box is answered, not in a box on
// top of it.
thread_local bool t_asking = false;

class AskingScope {
public:
    AskingScope() noexcept { t_asking = true; }
    AskingScope(const AskingScope&) = delete;
    AskingScope& operator=(const AskingScope&) = delete;
    ~AskingScope() { t_asking = false; }
};

std::shared_ptr<ImportQuestion> TakeFirst(DeviceWatchState& watch)
{
    CriticalSectionScope lock(watch.lock);
    if (watch.stopped || watch.questions.empty()) return nullptr;
    std::shared_ptr<ImportQuestion> question = std::move(watch.questions.front());
    watch.questions.pop_front();
    return question;
}

void Withdraw(DeviceWatchState& watch, const std::shared_ptr<ImportQuestion>& question)
{
    CriticalSectionScope lock(watch.lock);
    std::erase(watch.questions, question);
}

int ShowQuestion(HWND frame, const ImportQuestion& question)
{
    return ShowMessageBox(IsWindow(frame) ? frame : nullptr, question.text.c_str(), question.caption.c_str(),
                          question.type);
}
}

int AskOnWindowThread(DeviceWatchState& watch, std::wstring text, std::wstring caption, UINT type)
{
    const HWND frame = watch.frame;
    if (watch.stopped || !frame || !IsWindow(frame)) return 0;
    auto question = std::make_shared<ImportQuestion>();
    question->text = std::move(text);
    question->caption = std::move(caption);
    question->type = type;
    // The cursor comes back before every box the import shows.
    if (GetWindowThreadProcessId(frame, nullptr) == GetCurrentThreadId()) {
        SendMessageW(frame, WM_APP_SHOW_CURSOR, 0, 0);
        return ShowQuestion(frame, *question);
    }
    if (!question->answered) return 0;
    {
        CriticalSectionScope lock(watch.lock);
        if (watch.stopped) return 0;
        watch.questions.push_back(question);
    }
    PostMessageW(frame, WM_APP_SHOW_CURSOR, 0, 0);
    if (!PostMessageW(frame, WM_APP_ASK_IMPORT_QUESTIONS, 0, 0)) {
        Withdraw(watch, question);
        return 0;
    }
    const HANDLE events[] = {watch.ended.Get(), question->answered.Get()};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, kAnswerMilliseconds);
    Withdraw(watch, question);
    // An answer given as the watch ended does not count: the user ended the import.
    if (woken != WAIT_OBJECT_0 + 1 || watch.stopped) return 0;
    return question->answer;
}

void AskImportQuestions(DeviceWatchState& watch)
{
    if (t_asking) return;
    const AskingScope asking;
    while (const std::shared_ptr<ImportQuestion> question = TakeFirst(watch)) {
        question->answer = ShowQuestion(watch.frame, *question);
        SetEvent(question->answered.Get());
    }
}
