#pragma once

#include "TDataModule.h"
#include "TForm.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {
class window_destroyed_watch;
}

// The application object: owns the windows and modules made by CreateForm,
// runs the event loop, and is the default handler of exceptions that escape
// an event handler: it shows their message in a modal error box, and the
// program runs on. The windows' icon is the program's resource folder
// MAINICON, one PNG per size.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The look and the error handling for work handed over from other
    // threads; call once before the first CreateForm.
    void Initialize();

    // Whether the main window carries the program's taskbar entry. On Linux a
    // top-level window has its own entry anyway; the field is kept for the
    // start-up sequence that sets it.
    bool MainFormOnTaskBar = false;

    // Creates a window or module, owned by the application until it is
    // destroyed, and stores it in AReference. The first window created is
    // the main window; after a module is created, names that windows gave
    // for its components (e.g. "DMMain.dsMSG") are bound.
    template <class T>
    void CreateForm(T*& AReference)
    {
        static_assert(std::is_base_of_v<QObject, T>);
        auto object = std::make_unique<T>();
        T* created = object.get();
        AReference = created;
        adopt(std::move(object), [&AReference, created] {
            if (AReference == created)
                AReference = nullptr;
        });
    }

    TForm* MainForm() const { return main_form_; }

    // Shows the main window and runs the event loop until it closes. If
    // worker threads still run then, the process ends at once (status 0):
    // they use components that cannot be released under them and are not
    // waited for.
    void Run();
    // Ends the event loop.
    void Terminate();

    // Shows the message of the exception in a modal box (or hands it to the
    // hook) and returns. Never throws.
    void HandleException(std::exception_ptr AError) noexcept;

    // When set, receives the message instead of a box being shown.
    void SetErrorBoxHook(std::function<void(const QString&)> AHook);

    // True while the error box is shown: the form's close is then carried
    // out once the box is dismissed. The box's modality would otherwise
    // drop a close asked for during the handler that failed.
    bool DeferClose(TForm* AForm);

    // Destroys what CreateForm made, the last made first.
    void DestroyComponents();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void adopt(std::unique_ptr<QObject> object, std::function<void()> forget);

    struct owned {
        std::unique_ptr<QObject> object;
        std::function<void()> forget;
    };
    std::vector<owned> components_;
    TForm* main_form_ = nullptr;
    std::function<void(const QString&)> error_box_hook_;
    int boxes_shown_ = 0;
    std::vector<QPointer<TForm>> closes_deferred_;
    std::unique_ptr<platform::window_destroyed_watch> destroyed_watch_;
};

extern TApplication* Application;

namespace platform {

// The text a person sees for an exception: Exception's Message, what() of
// other standard exceptions, a fixed text for anything else.
QString exception_message(std::exception_ptr error);

// Every event handler runs through this: an exception that leaves it goes to
// the application's default handler instead of unwinding into Qt.
template <class F>
void handled(F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}

} // namespace platform
