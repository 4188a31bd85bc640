#include "shell/App.h"

#include "digest/mdlMD5.h"
#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

App::App(const platform::Platform& platform)
    : platform_(platform),
      process_(std::make_unique<mdlProcess>(*this)),
      protocol_(std::make_unique<mdlProtocol>(*this)),
      ssl_(std::make_unique<mdlSSL>(*this)),
      md5_(std::make_unique<mdlMD5>()),
      contact_(std::make_unique<mdlContact>(*this))
{
    // The window last: its load step reads the settings through the modules.
    main_ = std::make_unique<frmMain>(*this);
}

void App::RenewModules()
{
    process_ = std::make_unique<mdlProcess>(*this);
    protocol_ = std::make_unique<mdlProtocol>(*this);
    ssl_ = std::make_unique<mdlSSL>(*this);
    md5_ = std::make_unique<mdlMD5>();
    contact_ = std::make_unique<mdlContact>(*this);
}

App::~App()
{
    // The window's widgets go before the modules that handle their events.
    main_.reset();
}

platform::MsgAnswer App::MessageBox(const QString& text, platform::MsgIcon icon,
                                    platform::MsgButtons buttons, const QString& title)
{
    return platform_.ui.MessageBox({text, icon, buttons, title});
}

bool App::Yield()
{
    platform_.ui.ProcessEvents();
    return process_->Running();
}

void App::ConnectionLost()
{
    // Whatever is left of the connection goes first: nothing more is read from it.
    platform_.sock.Close();
    process_->EndSession({QStringLiteral("The connection to the server has been interrupted and your session has been closed."),
                          platform::MsgIcon::None, platform::MsgButtons::Ok, QStringLiteral("Connection Closed.")});
}
