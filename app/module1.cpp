#include "app/module1.h"

#include "app/frmsplash.h"

bool SplashActive = false;

void Main()
{
    SplashActive = true;
    auto *splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
}
