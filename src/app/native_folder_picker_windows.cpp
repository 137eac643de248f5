#include "native_folder_picker.h"

#include <QDir>
#include <QWidget>

#include <windows.h>

#include <shobjidl.h>

namespace zelm::app {

namespace {

// Holds one COM interface and releases it.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (pointer_)
            pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// Run windows stay above every other window. The picker is put above them as
// soon as it shows its first folder, or it could open hidden beneath one.
class RaiseWhenShown final : public IFileDialogEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == IID_IUnknown || id == IID_IFileDialogEvents) {
            *object = static_cast<IFileDialogEvents*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack for exactly the time it is advised.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override
    {
        if (raised_)
            return S_OK;
        ComRef<IOleWindow> window;
        HWND handle = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.out()))) &&
            SUCCEEDED(window->GetWindow(&handle)) && handle) {
            SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            raised_ = true;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override
    {
        return E_NOTIMPL;
    }

private:
    bool raised_ = false;
};

void startIn(IFileOpenDialog& dialog, const QString& startFolder)
{
    if (startFolder.isEmpty())
        return;
    const std::wstring native = QDir::toNativeSeparators(QDir(startFolder).absolutePath()).toStdWString();
    ComRef<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(native.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.out()))))
        dialog.SetFolder(folder.operator->());
}

}  // namespace

std::optional<QString> pickFolderNatively(QWidget* owner, const QString& startFolder)
{
    // The GUI thread is already a COM apartment (Qt's drag and drop needs one).
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    startIn(*dialog.operator->(), startFolder);

    RaiseWhenShown raiser;
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&raiser, &cookie));
    // Show() runs the platform's modal loop: it disables the owner only, and
    // Qt's other windows, timers and queued calls go on through it.
    const HWND ownerHandle = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    const HRESULT shown = dialog->Show(ownerHandle);
    if (advised)
        dialog->Unadvise(cookie);
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return QString();
    if (FAILED(shown))
        return std::nullopt;

    ComRef<IShellItem> chosen;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(chosen.out())) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return QString();
    const QString folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

}  // namespace zelm::app
