#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {
namespace {

std::unique_ptr<QTranslator>& installed(int which)
{
    static std::unique_ptr<QTranslator> translators[2];
    return translators[which];
}

void install(int which, const QLocale& locale, const QString& name, const QString& folder)
{
    auto& slot = installed(which);
    if (slot) {
        QCoreApplication::removeTranslator(slot.get());
        slot.reset();
    }
    auto t = std::make_unique<QTranslator>();
    if (t->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(t.get()))
        slot = std::move(t);
}

} // namespace

void install_translations(const QLocale& locale)
{
    install(0, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(1, locale, QStringLiteral("vorlank"), QStringLiteral(":/i18n"));
}

} // namespace platform
