#include "TApplication.h"

#include "Allocator.h"
#include "CloseRequests.h"
#include "Components.h"
#include "Exception.h"
#include "PngIcon.h"
#include "ThreadCount.h"
#include "UiThread.h"

#include <QIcon>
#include <QMessageBox>
#include <QStyleFactory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <utility>

TApplication* Application = nullptr;

namespace platform {

QString exception_message(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message;
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("TApplication", "Out of memory.");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TApplication", "An exception of an unknown type was raised.");
    }
}

} // namespace platform

namespace {

// Before the toolkit starts a thread of its own: the allocator fixes its
// number of arenas when a second thread first allocates.
int& before_the_toolkit(int& argc)
{
    platform::bound_allocator();
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(before_the_toolkit(argc), argv)
{
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    // The name the menu shows, and the title of the error box.
    setApplicationDisplayName(QStringLiteral("Vorlank"));
    // As with a program's MAINICON resource: the icon it carries is the
    // icon of every window that names none of its own.
    if (const QIcon icon = platform::png_icon(QStringLiteral(":/MAINICON")); !icon.isNull())
        setWindowIcon(icon);
    Application = this;
}

TApplication::~TApplication()
{
    destroyed_watch_.reset();
    platform::set_posted_error_handler(nullptr);
    DestroyComponents();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    setQuitOnLastWindowClosed(false);
    platform::set_posted_error_handler([](std::exception_ptr e) {
        if (Application)
            Application->HandleException(e);
    });
    // A window destroyed from outside ends as a closed one does.
    destroyed_watch_ = std::make_unique<platform::window_destroyed_watch>([](QWidget* window) {
        if (auto* form = dynamic_cast<TForm*>(window))
            form->close();
    });
}

void TApplication::adopt(std::unique_ptr<QObject> object, std::function<void()> forget)
{
    QObject* created = object.get();
    components_.push_back({std::move(object), std::move(forget)});
    if (auto* form = dynamic_cast<TForm*>(created); form && !main_form_)
        main_form_ = form;
    platform::resolve_references();
}

void TApplication::DestroyComponents()
{
    while (!components_.empty()) {
        auto last = std::move(components_.back());
        components_.pop_back();
        if (last.object.get() == main_form_)
            main_form_ = nullptr;
        last.object.reset();
        if (last.forget)
            last.forget();
    }
}

void TApplication::Run()
{
    if (main_form_) {
        main_form_->show();
        exec();
    }
    platform::stop_ui_dispatch();
    if (platform::workers_running() > 0) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void TApplication::Terminate()
{
    quit();
}

void TApplication::SetErrorBoxHook(std::function<void(const QString&)> AHook)
{
    error_box_hook_ = std::move(AHook);
}

void TApplication::HandleException(std::exception_ptr AError) noexcept
{
    try {
        const QString message = platform::exception_message(AError);
        if (error_box_hook_) {
            error_box_hook_(message);
            return;
        }
        QWidget* parent = activeWindow() ? activeWindow() : main_form_;
        {
            struct showing {
                int& count;
                explicit showing(int& c) : count(c) { ++count; }
                ~showing() { --count; }
            } box_up(boxes_shown_);
            // The box blocks the other windows, and the toolkit drops the
            // window system's close requests for them: those are noted here.
            const platform::close_request_watch watch([this](QWidget* window) {
                if (auto* form = dynamic_cast<TForm*>(window))
                    DeferClose(form);
            });
            QMessageBox::critical(parent, applicationDisplayName(), message);
        }
        if (boxes_shown_ == 0) {
            const auto forms = std::exchange(closes_deferred_, {});
            for (const auto& form : forms)
                if (form)
                    form->close();
        }
    } catch (...) {
        // Nothing is left to tell the user with; the program runs on.
    }
}

bool TApplication::DeferClose(TForm* AForm)
{
    if (boxes_shown_ == 0)
        return false;
    if (std::find(closes_deferred_.begin(), closes_deferred_.end(), AForm) == closes_deferred_.end())
        closes_deferred_.emplace_back(AForm);
    return true;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
