"""Settings of the stand-in: the data folder's "dataserver.ini", then the
command line. The FTP account lives only in the file, never on a command
line, so it does not show in process lists."""

import argparse
import configparser
import os
from dataclasses import dataclass, field

INI_NAME = "dataserver.ini"

DEFAULT_HOST = "127.0.0.1"
DEFAULT_HTTP_PORT = 8030
DEFAULT_FTP_PORTS = (8031, 8032, 8033, 8034)
DEFAULT_FTP_USER = "ZR45client"
DEFAULT_FTP_PASSWORD = "KmPr58"


@dataclass
class Settings:
    data_dir: str
    host: str = DEFAULT_HOST
    http_port: int = DEFAULT_HTTP_PORT
    ftp_ports: tuple = DEFAULT_FTP_PORTS
    ftp_user: str = DEFAULT_FTP_USER
    ftp_password: str = field(default=DEFAULT_FTP_PASSWORD, repr=False)
    ready_file: str = ""


def _port(text, what):
    try:
        value = int(text)
    except ValueError:
        raise SystemExit("%s: not a port number: %r" % (what, text))
    if not 0 <= value <= 65535:
        raise SystemExit("%s: port out of range: %d" % (what, value))
    return value


def _read_ini(settings):
    path = os.path.join(settings.data_dir, INI_NAME)
    if not os.path.exists(path):
        return
    ini = configparser.ConfigParser(interpolation=None)
    ini.read(path, encoding="utf-8")
    if ini.has_section("server"):
        sec = ini["server"]
        settings.host = sec.get("host", settings.host)
        settings.http_port = _port(sec.get("http_port", str(settings.http_port)), "http_port")
        settings.ftp_ports = tuple(
            _port(sec.get("ftp%d_port" % (i + 1), str(p)), "ftp%d_port" % (i + 1))
            for i, p in enumerate(settings.ftp_ports))
    if ini.has_section("ftp"):
        settings.ftp_user = ini["ftp"].get("user", settings.ftp_user)
        settings.ftp_password = ini["ftp"].get("password", settings.ftp_password)


def parse(argv):
    parser = argparse.ArgumentParser(
        prog="dataserver",
        description="Stand-in for the company data server (HTTPS commands and FTP with TLS).")
    parser.add_argument("--data", required=True, help="data folder (created when missing)")
    parser.add_argument("--host", help="address to listen on (default %s)" % DEFAULT_HOST)
    parser.add_argument("--http-port", help="HTTPS port, 0 picks a free one")
    parser.add_argument("--ftp-ports", help="four FTP ports a,b,c,d; 0 picks a free one")
    parser.add_argument("--ready-file",
                        help="written with the ports in use once every service listens")
    args = parser.parse_args(argv)

    settings = Settings(data_dir=os.path.abspath(args.data))
    _read_ini(settings)
    if args.host:
        settings.host = args.host
    if args.http_port is not None:
        settings.http_port = _port(args.http_port, "--http-port")
    if args.ftp_ports is not None:
        parts = args.ftp_ports.split(",")
        if len(parts) != 4:
            raise SystemExit("--ftp-ports needs four ports")
        settings.ftp_ports = tuple(_port(p, "--ftp-ports") for p in parts)
    if args.ready_file:
        settings.ready_file = os.path.abspath(args.ready_file)
    return settings
