/*
 * Finds a file of the shown picture and the chosen editor's program, then has the shell start that
 * program on the file. If either is missing, it beeps instead.
 */
#include "Viewer/dialogs/EditorLaunch.h"
#include "Framework/ModalSeam.h"
#include "Viewer/dialogs/CompanionFiles.h"
#include "Viewer/dialogs/ExternalEditorList.h"

bool LaunchExternalEditor(const CImageEntry* entry, unsigned editor, unsigned file, CWorkingSetTrims& trims)
{
    const std::wstring picture = CompanionFilePath(entry, file);
    // The registry is read only when the file exists.
    const std::wstring program = picture.empty() ? std::wstring() : ReadEditorEntry(editor);
    if (program.empty()) {
        PlayMessageBeep(MB_ICONHAND);
        return false;
    }
    // The quotes keep a path with spaces as a single argument.
    const std::wstring parameters = L"\"" + picture + L"\"";
    trims.Schedule();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    ExecuteWithShell(&info);
    return true;
}
