#include "shell/mdlProcess.h"

#include "shell/App.h"
#include "shell/Twips.h"
#include "shell/frmMain.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

mdlProcess::mdlProcess(App& app) : app_(app) {}

void mdlProcess::SetStatus(const QString& text)
{
    const QString caption = QLatin1Char(' ') + text;
    QLabel* label = app_.Main().lblProgress;
    // The download sets the same percentage many times over.
    if (label->text() == caption)
        return;
    label->setText(caption);
    emit app_.Main().StatusShown(caption);
}

QString mdlProcess::AppDir() const
{
    QString dir = app_.P().process.ExecutableDir();
    if (!dir.endsWith(QDir::separator()) && !dir.endsWith(QLatin1Char('/')))
        dir += QDir::separator();
    return dir;
}

QString mdlProcess::RememberedEmail() const
{
    return app_.P().settings.Read(QString::fromLatin1(App::kSettingsApp), QString::fromLatin1(App::kSettingsSection),
                                  QString::fromLatin1(App::kSettingsKey), QString());
}

void mdlProcess::SaveEmail()
{
    app_.P().settings.Write(QString::fromLatin1(App::kSettingsApp), QString::fromLatin1(App::kSettingsSection),
                            QString::fromLatin1(App::kSettingsKey), app_.Main().txtEmail->text());
}

void mdlProcess::EndSession(const platform::Message& message)
{
    if (ending_)
        return;
    ending_ = true;
    app_.P().ui.MessageBox(message);
    RestartApp();
}

void mdlProcess::RestartApp()
{
    if (restarted_)
        return;
    ending_ = true;
    restarted_ = true;
    SaveEmail();
    platform::ProcessControl& process = app_.P().process;
    const QString path = AppDir() + process.ExecutableFileName();
    if (process.FileExists(path))
        process.StartDetached(path);
    process.EndNow();
}

void mdlProcess::ShowLists()
{
    frmMain& form = app_.Main();
    form.fraLogin->hide();
    form.picAll->move(twips::ToPixelsX(60, &form), twips::ToPixelsY(60, &form));
    form.picAll->show();
    form.SetOuterSizeTwips(frmMain::kPicAll.width + 160, frmMain::kPicAll.height + 385);
    form.optFL->setChecked(true);
    form.optFL_Click();
}
