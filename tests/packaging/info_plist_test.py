"""Reads a filled-in Info.plist as macOS would and checks that the Finder can
match each video extension of the file dialog to the program's document types.

Usage: info_plist_test.py INFO_PLIST WINDOW_TEXTS_H
"""
import plistlib
import re
import sys

# The system's types for the extensions; the others are declared by the bundle
# itself, since macOS may not declare them.
SYSTEM_TYPES = {
    "mp4": "public.mpeg-4",
    "mov": "com.apple.quicktime-movie",
    "avi": "public.avi",
    "m4v": "com.apple.m4v-video",
    "wmv": "com.microsoft.windows-media-wmv",
    "3gp": "public.3gpp",
    "mpg": "public.mpeg",
    "mpeg": "public.mpeg",
}

with open(sys.argv[1], "rb") as file:
    info = plistlib.load(file)

# The dialog's filter, as the window's texts spell it: the bundle must take
# every file the dialog offers.
with open(sys.argv[2], encoding="utf-8") as file:
    texts = file.read()
filter_text = re.search(r"kVideoFilter = QStringLiteral\(((?:\s*\"[^\"]*\")+)\)", texts)
if filter_text is None:
    sys.exit("FAIL: no kVideoFilter in " + sys.argv[2])
extensions = re.findall(r"\*\.(\w+)", filter_text.group(1))
if len(extensions) < 6:
    sys.exit(f"FAIL: the filter reads as {extensions}")

failures = []
types_by_extension = dict(SYSTEM_TYPES)
for declared in info.get("UTImportedTypeDeclarations", []):
    if "public.movie" not in declared.get("UTTypeConformsTo", []):
        failures.append(f"{declared['UTTypeIdentifier']} does not conform to public.movie")
    for extension in declared["UTTypeTagSpecification"]["public.filename-extension"]:
        types_by_extension[extension] = declared["UTTypeIdentifier"]

handled = set()
for document in info.get("CFBundleDocumentTypes", []):
    if document.get("LSHandlerRank") != "Alternate":
        failures.append(f"document type {document.get('CFBundleTypeName')} is not Alternate")
    handled.update(document.get("LSItemContentTypes", []))

for extension in extensions:
    uti = types_by_extension.get(extension)
    if uti is None:
        failures.append(f".{extension} has no type")
    elif uti not in handled:
        failures.append(f".{extension} ({uti}) is not among the document types")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(extensions)} extensions checked: {' '.join(extensions)}")
sys.exit(1 if failures else 0)
