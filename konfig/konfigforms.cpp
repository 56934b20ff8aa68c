#include "konfig/konfigforms.h"

#include "konfig/placeholderpage.h"
#include "konfig/ufrmbackup.h"
#include "konfig/ufrmlogfile.h"
#include "konfig/ufrmschnittstelle.h"
#include "konfig/ufrmschnittstellenv2.h"
#include "konfig/ufrmserverkonfig.h"
#include "konfig/ufrmvekwebkonfig.h"
#include "konfig/ufrmdienste.h"
#include "konfig/ufrmmain.h"
#include "konfig/ufrmrestartvekserver.h"
#include "konfig/ufrmstart.h"

namespace vek::konfig {

// The page forms are children of the dock panel; the dialogs are windows of
// their own owned by the main window. A page form that is built replaces its
// placeholder here (and is named in KonfigForms with its own type).
KonfigForms CreateForms(Tfrmmain& main) {
  QWidget* panel = main.dockpanel;
  KonfigForms f;
  f.dienste = new TForm1(&main);
  f.start = new Tfrmstart(main, panel);
  f.vekwebkonfig = new Tfrmvekwebkonfig(main, panel);
  f.restart = new TfrmRestartVEKServer(&main);
  f.backup = new Tfrmbackup(panel);
  auto* schnittstellen = new Tfrmschnittstellenv2(panel);
  f.schnittstellen = schnittstellen;
  f.serverkonfig = new Tfrmserverkonfig(panel);
  f.schnittstelle = schnittstellen->dialog;
  f.logfile = new Tfrmlogfile(panel);
  for (desktop::DockPage* page :
       {static_cast<desktop::DockPage*>(f.start), f.vekwebkonfig, f.backup, f.schnittstellen,
        f.serverkonfig, f.logfile}) {
    page->hide();
  }
  main.SetForms(f);
  return f;
}

}  // namespace vek::konfig
