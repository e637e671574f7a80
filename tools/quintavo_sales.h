// quintavo-sales as a function of its command line and the site file it reads (the printer of a
// reprint, the page's key), so the installed program and a test build differ only in that file.
#pragma once

int sales_main(int argc, char** argv, const char* site_file);
