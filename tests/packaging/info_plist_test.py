"""Reads a filled-in Info.plist as macOS would and checks that the Finder can
match each video extension of the file dialog to the program's document types.

Usage: info_plist_test.py INFO_PLIST
"""
import plistlib
import sys

# The system's types for the extensions; .mkv and .flv are declared by the
# bundle itself, since macOS may not declare them.
SYSTEM_TYPES = {
    "mp4": "public.mpeg-4",
    "mov": "com.apple.quicktime-movie",
    "avi": "public.avi",
    "m4v": "com.apple.m4v-video",
}

with open(sys.argv[1], "rb") as file:
    info = plistlib.load(file)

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

for extension in ("mp4", "mov", "avi", "mkv", "flv", "m4v"):
    uti = types_by_extension.get(extension)
    if uti is None:
        failures.append(f".{extension} has no type")
    elif uti not in handled:
        failures.append(f".{extension} ({uti}) is not among the document types")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
