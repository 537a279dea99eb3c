/* The floor of a pass over many small files under Windows (or Wine): for
 * each *.TXT file of the input folder, read it whole, drop its NUL bytes and
 * write the rest into a new file of the same name in the output folder. No
 * line rules, no listing file, no screen: the Win32 calls a conversion
 * cannot do without. The folders are listed here, as a command line holds
 * too few names.
 * Usage: bare-loop-win32 INDIR OUTDIR */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  static char in[1 << 16], out[1 << 16];
  wchar_t pattern[MAX_PATH], from[MAX_PATH], to[MAX_PATH];
  WIN32_FIND_DATAW found;
  if (argc != 3) {
    fprintf(stderr, "usage: bare-loop-win32 INDIR OUTDIR\n");
    return 2;
  }
  swprintf(pattern, MAX_PATH, L"%ls\\*.TXT", argv[1]);
  HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, NULL,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    swprintf(from, MAX_PATH, L"%ls\\%ls", argv[1], found.cFileName);
    swprintf(to, MAX_PATH, L"%ls\\%ls", argv[2], found.cFileName);
    HANDLE input = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE output = CreateFileW(to, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
      fprintf(stderr, "bare-loop-win32: %ls: error %lu\n", found.cFileName, GetLastError());
      return 1;
    }
    DWORD got, written;
    while (ReadFile(input, in, sizeof in, &got, NULL) && got > 0) {
      DWORD kept = 0;
      for (DWORD k = 0; k < got; ++k)
        if (in[k] != 0) out[kept++] = in[k];
      if (!WriteFile(output, out, kept, &written, NULL) || written != kept) {
        fprintf(stderr, "bare-loop-win32: %ls: error %lu\n", found.cFileName, GetLastError());
        return 1;
      }
    }
    CloseHandle(input);
    CloseHandle(output);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}
