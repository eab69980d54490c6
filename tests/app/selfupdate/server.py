#!/usr/bin/python3
"""The update server and its bad neighbours, inside the sandbox host only.

    server.py FOLDER

Makes a test CA that the host trusts (added to its system store) and one that it does not, names the hosts below in
/etc/hosts (each on its own loopback address), and serves them until the host ends:

  update.tavrinel.ru       FOLDER/www over HTTPS (certificate of the trusted CA); also plain
                           HTTP on port 80, so that a downgrade would be noticed if followed
  detour.tavrinel.test     FOLDER/www over HTTPS, except the paths that FOLDER/detours names,
                           one "PATH LOCATION" a line: those answer 302 to LOCATION
  untrusted.tavrinel.test  the same files, certificate of a CA the host does not trust
  mismatch.tavrinel.test   the same files, trusted certificate for another name
  moved.tavrinel.test      302 to https://update.tavrinel.ru/
  lost.tavrinel.test       302 to https://gone.tavrinel.test/
  downgrade.tavrinel.test  302 to http://update.tavrinel.ru/
  gone.tavrinel.test       404 for everything
  hangup.tavrinel.test     TLS handshake, then the connection is closed without an answer
  silent.tavrinel.test     accepts TCP connections and never says anything
  refused.tavrinel.test    nothing listens there

Every request is appended to FOLDER/requests as "HOST PATH STATUS", HOST written
"http://HOST" for plain HTTP. For a request of the package, the folder that the requesting
wget saves into (its -P, or the folder of its -O) is appended to FOLDER/folders as
"PATH MODE UID" (octal mode), read from /proc while wget waits for the answer.
"""
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading

FOLDER = sys.argv[1]
WWW = os.path.join(FOLDER, "www")
CA = os.path.join(FOLDER, "ca")

TRUSTED_NAMES = ["update.tavrinel.ru", "moved.tavrinel.test", "lost.tavrinel.test", "downgrade.tavrinel.test",
                 "gone.tavrinel.test", "hangup.tavrinel.test", "detour.tavrinel.test"]
HOSTS = {
    "update.tavrinel.ru": "127.0.0.1",
    "untrusted.tavrinel.test": "127.0.0.2",
    "mismatch.tavrinel.test": "127.0.0.3",
    "moved.tavrinel.test": "127.0.0.4",
    "downgrade.tavrinel.test": "127.0.0.5",
    "gone.tavrinel.test": "127.0.0.6",
    "hangup.tavrinel.test": "127.0.0.7",
    "silent.tavrinel.test": "127.0.0.8",
    "refused.tavrinel.test": "127.0.0.9",
    "lost.tavrinel.test": "127.0.0.10",
    "detour.tavrinel.test": "127.0.0.11",
}


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, cwd=CA,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(name):
    openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", name + ".key", "-out", name + ".crt", "-days", "3",
            "-subj", "/CN=" + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def make_cert(name, ca, dns_names):
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + dns_names[0])
    with open(os.path.join(CA, name + ".ext"), "w") as ext:
        ext.write("subjectAltName=" + ",".join("DNS:" + n for n in dns_names) + "\n")
        ext.write("extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
            "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".crt")


def trust(ca):
    """What update-ca-certificates does for one added certificate, without rehashing all
    the others (half a minute here): the host trusts it alone, its store is on the overlay."""
    local = "/usr/local/share/ca-certificates/keldorn-test-ca.crt"
    with open(os.path.join(CA, ca + ".crt")) as f:
        pem = f.read()
    with open(local, "w") as f:
        f.write(pem)
    os.symlink(local, "/etc/ssl/certs/keldorn-test-ca.pem")
    digest = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", local], check=True,
                            capture_output=True, text=True).stdout.strip()
    os.symlink("keldorn-test-ca.pem", "/etc/ssl/certs/%s.0" % digest)
    with open("/etc/ssl/certs/ca-certificates.crt", "a") as bundle:
        bundle.write(pem)


def context(cert):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(CA, cert + ".crt"), os.path.join(CA, cert + ".key"))
    return ctx


def append(name, line):
    with open(os.path.join(FOLDER, name), "a") as f:
        f.write(line + "\n")


def wget_folders():
    """The -P folders of the wget processes running now."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if not argv or os.path.basename(argv[0]) != b"wget":
            continue
        for i, a in enumerate(argv):
            if a == b"-P" and i + 1 < len(argv):
                found.append(argv[i + 1].decode())
            elif a.startswith(b"--directory-prefix="):
                found.append(a.split(b"=", 1)[1].decode())
            elif a == b"-O" and i + 1 < len(argv):
                found.append(os.path.dirname(argv[i + 1].decode()))
            elif a.startswith(b"--output-document="):
                found.append(os.path.dirname(a.split(b"=", 1)[1].decode()))
    return found


class Files(http.server.SimpleHTTPRequestHandler):
    scheme = ""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=WWW, **kwargs)

    def do_GET(self):
        if self.path == "/1.8/keldorn.deb":
            for folder in wget_folders():
                st = os.stat(folder)
                append("folders", "%s %o %d" % (folder, st.st_mode & 0o7777, st.st_uid))
        super().do_GET()

    def log_request(self, code="-", size="-"):
        append("requests", "%s%s %s %s" % (self.scheme, self.headers.get("Host", "-"), self.path, code))

    def log_message(self, *args):
        pass


class PlainFiles(Files):
    scheme = "http://"


class Detours(Files):
    def do_GET(self):
        location = None
        try:
            with open(os.path.join(FOLDER, "detours")) as f:
                for line in f:
                    path, _, target = line.rstrip("\n").partition(" ")
                    if path == self.path:
                        location = target
        except FileNotFoundError:
            pass
        if location is None:
            return super().do_GET()
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


def answering(status, location=None):
    class Answer(Files):
        def do_GET(self):
            self.send_response(status)
            if location:
                self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
    return Answer


class TlsServer(http.server.ThreadingHTTPServer):
    """HTTPS, the handshake done in the request's own thread: a client that never shakes
    hands holds up only itself."""
    daemon_threads = True

    def __init__(self, address, handler, cert):
        super().__init__(address, handler)
        self.ctx = context(cert) if cert else None

    def get_request(self):
        sock, addr = super().get_request()
        if self.ctx:
            sock = self.ctx.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr


def hang_up(address, cert):
    ctx = context(cert)
    listener = socket.create_server(address)

    def run():
        while True:
            sock, _ = listener.accept()
            try:
                tls = ctx.wrap_socket(sock, server_side=True)
                tls.close()
            except (OSError, ssl.SSLError):
                sock.close()
    threading.Thread(target=run, daemon=True).start()


def keep_silent(address):
    listener = socket.create_server(address)
    held = []

    def run():
        while True:
            held.append(listener.accept()[0])
    threading.Thread(target=run, daemon=True).start()


def serve(address, handler, cert):
    server = TlsServer(address, handler, cert)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    os.makedirs(CA, exist_ok=True)
    make_ca("trusted-ca")
    make_ca("rogue-ca")
    make_cert("trusted", "trusted-ca", TRUSTED_NAMES)
    make_cert("rogue", "rogue-ca", ["untrusted.tavrinel.test"])
    make_cert("elsewhere", "trusted-ca", ["elsewhere.tavrinel.test"])
    trust("trusted-ca")
    with open("/etc/hosts", "a") as hosts:
        for name, ip in HOSTS.items():
            hosts.write("%s %s\n" % (ip, name))

    ip = HOSTS
    serve((ip["update.tavrinel.ru"], 443), Files, "trusted")
    serve((ip["update.tavrinel.ru"], 80), PlainFiles, None)
    serve((ip["detour.tavrinel.test"], 443), Detours, "trusted")
    serve((ip["untrusted.tavrinel.test"], 443), Files, "rogue")
    serve((ip["mismatch.tavrinel.test"], 443), Files, "elsewhere")
    serve((ip["moved.tavrinel.test"], 443), answering(302, "https://update.tavrinel.ru/"), "trusted")
    serve((ip["lost.tavrinel.test"], 443), answering(302, "https://gone.tavrinel.test/"), "trusted")
    serve((ip["downgrade.tavrinel.test"], 443), answering(302, "http://update.tavrinel.ru/"), "trusted")
    serve((ip["gone.tavrinel.test"], 443), answering(404), "trusted")
    hang_up((ip["hangup.tavrinel.test"], 443), "trusted")
    keep_silent((ip["silent.tavrinel.test"], 443))

    open(os.path.join(FOLDER, "ready"), "w").close()
    threading.Event().wait()


if __name__ == "__main__":
    main()
