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

// Traditional Chinese (Taiwan, Hong Kong, Macau) reads one translation,
// the Taiwanese one, as Qt's own texts do.
QLocale translated_as(const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return locale;
    const auto where = locale.territory();
    if (locale.script() == QLocale::TraditionalHanScript || where == QLocale::Taiwan || where == QLocale::HongKong
        || where == QLocale::Macao)
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    return locale;
}

} // namespace

void install_translations(const QLocale& locale)
{
    const QLocale as = translated_as(locale);
    install(0, as, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(1, as, QStringLiteral("vorlank"), QStringLiteral(":/i18n"));
}

} // namespace platform
