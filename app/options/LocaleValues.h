#pragma once

#include <QLocale>
#include <QString>
#include <optional>
#include <stdexcept>

namespace sonvale {

/// A text that does not read as the number or time it should; what() says so in the words the
/// program shows.
class ConversionError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Numbers and times as the user writes them: the locale's decimal separator, no digit groups,
/// and the locale's time separator in "h:nn:ss".
class LocaleValues {
public:
    explicit LocaleValues(QLocale locale = QLocale());

    /// `value` with `decimals` places: "%0.3f", "%0.1f" in the locale.
    QString FormatNumber(double value, int decimals) const;
    /// A decimal number, spaces around it allowed; ConversionError otherwise.
    double ReadNumber(const QString& text) const;

    /// A time of `seconds` as "h:nn:ss", the hour of the day (a day or more wraps), to the
    /// nearest second.
    QString FormatTime(double seconds) const;
    /// "h", "h:nn" or "h:nn:ss" (hours below 24, minutes and seconds below 60), in seconds;
    /// ConversionError otherwise.
    double ReadTime(const QString& text) const;

private:
    QLocale locale_;
    QChar timeSeparator_;
};

}  // namespace sonvale
