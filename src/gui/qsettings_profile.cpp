/*
 * Reads and writes named settings in an INI file through QSettings, addressing each value as
 * section/key and falling back to the caller's default when it is absent.
 */
#include "gui/qsettings_profile.h"

#include <QSettings>
#include <QString>

namespace {

QString Key(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

}  // namespace

QSettingsProfile::QSettingsProfile(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type, because unique_ptr needs that to delete it.
QSettingsProfile::~QSettingsProfile() = default;

std::string QSettingsProfile::GetString(const std::string& section, const std::string& key,
                                        const std::string& def) const
{
    return settings_->value(Key(section, key), QString::fromStdString(def)).toString().toStdString();
}

int QSettingsProfile::GetInt(const std::string& section, const std::string& key, int def) const
{
    bool ok = false;
    // Text that is not an integer yields def too: a stored "12x" leaves ok false.
    int value = settings_->value(Key(section, key), def).toInt(&ok);
    return ok ? value : def;
}

void QSettingsProfile::WriteString(const std::string& section, const std::string& key,
                                   const std::string& value)
{
    settings_->setValue(Key(section, key), QString::fromStdString(value));
    // Brings the file up to date at once instead of waiting for QSettings' own later sync.
    settings_->sync();
}

void QSettingsProfile::WriteInt(const std::string& section, const std::string& key, int value)
{
    settings_->setValue(Key(section, key), value);
    settings_->sync();
}
