#!/usr/bin/env python3
"""Writes the Windows installer of the suite from a Windows build (`make windows-installer`).

    make-installer.py BUILD_DIR OUT.msi [--version X.Y.Z] [--contents FILE.tsv]

BUILD_DIR/installer-contents.tsv lists what the build made (vorn_windows_release). Each product's
VST3 bundle goes under C:\\Program Files\\Common Files\\VST3\\Vorn Audio\\, where Windows hosts
scan; every product is a feature of its own under its family's, all selected; Twin Choir's
standalone app goes under C:\\Program Files\\Vorn Audio\\ with a Start-menu shortcut.

The upgrade code never changes, so a newer installer replaces an older one (a major upgrade);
the product code and every component ID are derived from the version and the installed paths,
so the same build gives the same installer description. The version defaults to the project
version in BUILD_DIR/CMakeCache.txt; --version and --contents (a list in the same form) make an
installer of another version or of other files (the upgrade test does both).
"""

import argparse
import os
import re
import subprocess
import sys
import uuid
from xml.sax.saxutils import quoteattr

# Fixed for the life of the suite: Windows finds an installed older version by it.
UPGRADE_CODE = "6A1F0D52-7C3B-4E8A-9B21-5D4C3E2F1A09"
# The namespace the other IDs are derived in.
NAMESPACE = uuid.UUID("3E0C9B7A-5F21-4D6E-8A43-0B9C7D2E1F64")

FAMILIES = [("Dynamics", "Dynamics and EQ"), ("Colour", "Colour"), ("Time", "Time and space"),
            ("Instrument", "Instruments")]


def guid(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def project_version(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:STATIC="):
                return line.split("=", 1)[1].strip()
    sys.exit("make-installer.py: no project version in %s/CMakeCache.txt" % build_dir)


def read_contents(contents):
    products, app = [], None
    with open(contents, encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            key, name, family, path = fields
            if not os.path.isfile(path):
                sys.exit("make-installer.py: %s is not built (make windows builds it)" % path)
            path = os.path.relpath(os.path.abspath(path), "/")
            if key == "app":
                app = (name, path)
            else:
                products.append((int(key), name, family, path))
    return sorted(products), app


# A component that holds a folder: made on install, taken away on uninstall once empty.
def folder_component(directory, key, indent):
    return "\n".join([indent + '<Component Id="%sFolder" Guid=%s Win64="yes">' % (directory, quoteattr(guid("folder", key))),
                       indent + '  <CreateFolder/>',
                       indent + '  <RemoveFolder Id="%sRemove" On="uninstall"/>' % directory,
                       indent + '</Component>'])


def wix(version, products, app):
    a = quoteattr
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
           '  <Product Id=%s Name="Vorn Suite" Language="1033" Version=%s Manufacturer="Vorn Audio" UpgradeCode=%s>'
           % (a(guid("product", version)), a(version), a(UPGRADE_CODE)),
           '    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"'
           ' Description="The Vorn suite of audio plug-ins" Manufacturer="Vorn Audio"/>',
           '    <Property Id="ARPNOMODIFY" Value="1"/>',
           '    <MajorUpgrade DowngradeErrorMessage="A newer version of the Vorn Suite is already installed."/>',
           '    <Media Id="1" Cabinet="suite.cab" EmbedCab="yes"/>',
           '    <Directory Id="TARGETDIR" Name="SourceDir">',
           '      <Directory Id="CommonFiles64Folder">',
           '        <Directory Id="VST3Folder" Name="VST3">',
           '          <Directory Id="VendorVst3Folder" Name="Vorn Audio">']
    features = {family: [] for family, _ in FAMILIES}
    for pid, name, family, path in products:
        tag = "P%02d" % pid
        bundle = name + ".vst3"
        out += ['            <Directory Id="%sBundle" Name=%s>' % (tag, a(bundle)),
                '              <Directory Id="%sContents" Name="Contents">' % tag,
                '                <Directory Id="%sArch" Name="x86_64-win">' % tag,
                '                  <Component Id="%sModule" Guid=%s Win64="yes">' % (tag, a(guid("vst3", bundle))),
                '                    <File Id="%sDll" Name=%s Source=%s KeyPath="yes"/>' % (tag, a(bundle), a(path)),
                '                    <RemoveFolder Id="%sRemoveArch" On="uninstall"/>' % tag,
                '                  </Component>',
                '                </Directory>',
                # The bundle's own folders go with it.
                folder_component(tag + "Contents", "contents " + bundle, "                "),
                '              </Directory>',
                folder_component(tag + "Bundle", "bundle " + bundle, "              "),
                '            </Directory>']
        features[family].append((tag, name))
    out += [folder_component("VendorVst3Folder", "vendor vst3", "            "),
            '          </Directory>',
            # The folder hosts scan goes too when the suite made it and nothing else is in it.
            folder_component("VST3Folder", "vst3", "          "),
            '        </Directory>',
            '      </Directory>']
    if app:
        name, path = app
        out += ['      <Directory Id="ProgramFiles64Folder">',
                '        <Directory Id="AppFolder" Name="Vorn Audio">',
                '          <Component Id="App" Guid=%s Win64="yes">' % a(guid("app", name)),
                '            <File Id="AppExe" Name=%s Source=%s KeyPath="yes"/>' % (a(name + ".exe"), a(path)),
                '            <RemoveFolder Id="RemoveAppFolder" On="uninstall"/>',
                '          </Component>',
                '        </Directory>',
                '      </Directory>',
                '      <Directory Id="ProgramMenuFolder">',
                '        <Directory Id="MenuFolder" Name="Vorn Audio">',
                '          <Component Id="AppShortcut" Guid=%s Win64="yes">' % a(guid("shortcut", name)),
                '            <Shortcut Id="AppMenuShortcut" Name=%s Description=%s Target="[AppFolder]%s.exe"'
                ' WorkingDirectory="AppFolder"/>' % (a(name), a("Two harmony voices for a sung or played melody"), name),
                '            <RemoveFolder Id="RemoveMenuFolder" On="uninstall"/>',
                '            <RegistryValue Root="HKLM" Key="Software\\Vorn Audio\\Vorn Suite" Name="Start menu"'
                ' Type="integer" Value="1" KeyPath="yes"/>',
                '          </Component>',
                '        </Directory>',
                '      </Directory>']
    out += ['    </Directory>',
            '    <Feature Id="Suite" Title="Vorn Suite" Level="1" Display="expand" AllowAdvertise="no">']
    for family, title in FAMILIES:
        if not features[family]:
            continue
        out.append('      <Feature Id="Family%s" Title=%s Level="1" AllowAdvertise="no">' % (family, a(title)))
        for tag, name in features[family]:
            out += ['        <Feature Id="%s" Title=%s Level="1" AllowAdvertise="no">' % (tag, a(name)),
                    '          <ComponentRef Id="%sModule"/>' % tag,
                    '          <ComponentRef Id="%sContentsFolder"/>' % tag,
                    '          <ComponentRef Id="%sBundleFolder"/>' % tag,
                    # The shared folders belong to every product, so any choice of them takes
                    # the folders away when the last one goes.
                    '          <ComponentRef Id="VendorVst3FolderFolder"/>',
                    '          <ComponentRef Id="VST3FolderFolder"/>',
                    '        </Feature>']
        out.append('      </Feature>')
    if app:
        out += ['      <Feature Id="StandaloneApp" Title=%s Level="1" AllowAdvertise="no">' % a(app[0] + " app"),
                '        <ComponentRef Id="App"/>',
                '        <ComponentRef Id="AppShortcut"/>',
                '      </Feature>']
    out += ['    </Feature>', '  </Product>', '</Wix>', '']
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("output")
    parser.add_argument("--version")
    parser.add_argument("--contents")
    args = parser.parse_args()
    version = args.version or project_version(args.build_dir)
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        sys.exit("make-installer.py: the version must be X.Y.Z, not %r" % version)
    contents = args.contents or os.path.join(args.build_dir, "installer-contents.tsv")
    products, app = read_contents(contents)
    if not products:
        sys.exit("make-installer.py: %s lists no product" % contents)
    # The description stays in the build directory; only the installer goes where it was asked.
    source = os.path.join(os.path.abspath(args.build_dir), os.path.splitext(os.path.basename(args.output))[0] + ".wxs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(wix(version, products, app))
    # wixl takes sources relative to the folder it runs in.
    subprocess.run(["wixl", "-a", "x64", "-o", os.path.abspath(args.output), source], check=True, cwd="/")
    print("Wrote %s (%d products%s, version %s)" % (args.output, len(products), " and the app" if app else "", version))


if __name__ == "__main__":
    main()
