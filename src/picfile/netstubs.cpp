// CFITSIO is linked statically, without the network library its remote
// drivers (http, https, ftp) call: loading that library and the TLS and
// directory stack it pulls in cost more at every start than the rest of
// the program's start-up together, and xov reads its pictures from the
// image directory only.  These are the six calls CFITSIO makes of it,
// answered here: the library's set-up succeeds and a remote transfer is
// never made, so a remote file name cannot be opened (as a missing file).
#ifdef XOV_CFITSIO_STATIC

extern "C" {

void* curl_easy_init(void) { return nullptr; }
// A handle is never made, so no option is ever set: "unsupported".
int curl_easy_setopt(void*, int, ...) { return 48; }
// No transfer: "unsupported protocol".
int curl_easy_perform(void*) { return 1; }
void curl_easy_cleanup(void*) {}
int curl_global_init(long) { return 0; }
void curl_global_cleanup(void) {}

}  // extern "C"

#endif
