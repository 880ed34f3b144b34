/*
 * Formats and reads numbers and times in the user's locale, so dialogs show and accept the same
 * text. Each read either returns a value or throws ConversionError with the message to show.
 */
#include "app/options/LocaleValues.h"

#include <QStringList>
#include <cmath>

namespace sonvale {

namespace {

// The separator of the locale's short time format: the first character that is no field letter.
QChar TimeSeparatorOf(const QLocale& locale) {
    // "HH:mm" gives ':' and "h.mm" gives '.'. Letters, spaces and the quote character are skipped.
    for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) {
            return c;
        }
    }
    return QLatin1Char(':');
}

}  // namespace

LocaleValues::LocaleValues(QLocale locale)
    : locale_(std::move(locale)), timeSeparator_(TimeSeparatorOf(locale_)) {
    // Group separators are never written, and reading rejects them, so "1,000" fails in an English
    // locale.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
}

QString LocaleValues::FormatNumber(double value, int decimals) const {
    return locale_.toString(value, 'f', decimals);
}

double LocaleValues::ReadNumber(const QString& text) const {
    bool ok = false;
    const double value = locale_.toDouble(text.trimmed(), &ok);
    // Non-finite values are rejected even when the locale parses them.
    if (!ok || !std::isfinite(value)) {
        throw ConversionError("'" + text.toStdString() + "' is not a valid floating point value");
    }
    return value;
}

QString LocaleValues::FormatTime(double seconds) const {
    const auto ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    // Negative times wrap too. For -1 s: ms = -1000, ((-1000 % 86400000) + 86400000) % 86400000 =
    // 86399000, giving "23:59:59". 90061.4 s gives "1:01:01".
    const int64_t daySeconds = ((ms % 86400000) + 86400000) % 86400000 / 1000;
    const QString separator(timeSeparator_);
    return QString::number(daySeconds / 3600) + separator +
           QStringLiteral("%1").arg(daySeconds / 60 % 60, 2, 10, QLatin1Char('0')) + separator +
           QStringLiteral("%1").arg(daySeconds % 60, 2, 10, QLatin1Char('0'));
}

double LocaleValues::ReadTime(const QString& text) const {
    // "7:05" splits into two parts, giving 7×3600 + 5×60 = 25500 seconds.
    const QStringList parts = text.trimmed().split(timeSeparator_);
    const int limits[] = {24, 60, 60};
    const int weights[] = {3600, 60, 1};
    int64_t seconds = 0;
    bool ok = parts.size() <= 3;
    for (qsizetype i = 0; ok && i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // Parts need one or two digits, so "7:5" is accepted, while "" and "007" are not.
        bool isNumber = !part.isEmpty() && part.size() <= 2;
        for (const QChar c : part) {
            isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        const int value = isNumber ? part.toInt() : -1;
        ok = value >= 0 && value < limits[i];
        seconds += static_cast<int64_t>(value) * weights[i];
    }
    if (!ok) {
        throw ConversionError("'" + text.toStdString() + "' is not a valid time");
    }
    return static_cast<double>(seconds);
}

}  // namespace sonvale
