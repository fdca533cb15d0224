/* A provider DLL built for the other bitness than the build's own, so that
   revdoctor has a real DLL it must name as the wrong kind. */
__declspec(dllexport) long __cdecl SccInitialize(void** context, void* window, const char* caller,
                                                 char* name, long* capabilities, char* auxLabel,
                                                 long* checkoutCommentLength, long* commentLength) {
  (void)context, (void)window, (void)caller, (void)capabilities, (void)auxLabel;
  (void)checkoutCommentLength, (void)commentLength;
  name[0] = '\0';
  return 0;
}
