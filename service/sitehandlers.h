// Binds the login, the site dispatch and the login module's actions into
// the service's handler table, and gives them the service's context (program
// folder, vekweb.ini, session list, password rule, TLS). Call once before the
// service starts, after the service object exists or before: the context is
// read from vekwebservice() at each use.
#pragma once

namespace vek {

// Fills Showsite, Showsiteintern, Showlagesite, Showmyeinsatz, Showexport
// and Login; doaction only while no action dispatcher has filled it (then
// the login module's actions anmeldung, logout and changepasswort run).
void RegisterSiteHandlers();

}  // namespace vek
