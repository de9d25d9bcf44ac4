// Connects the program's tables (tables/tables.h) to the functions the menu and
// the shells reach them through (app/core/tables_seam.h). Start-up installs it right
// after the tables are opened.
#pragma once

void tables_link_install();
