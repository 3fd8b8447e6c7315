#!/usr/bin/env python3
"""A tiny stand-in for the web translation service, on 127.0.0.1 only.

GET /translate_a/single?...&q=TEXT answers in the service's reply shape with
"번역 " put in front of every line of TEXT, so a translated page shows
plainly where its text came from. Every request is logged to stdout.
Usage: fake_translate.py PORTFILE  (the chosen port is written there)
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        text = query.get("q", [""])[0]
        lines = [l for l in text.replace("\r\n", "\n").split("\n") if l.strip()]
        out = " ".join("번역 " + l for l in lines)
        body = json.dumps([[[out, text, None, None, 1]], None, "en"], ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print("GET", url.path, repr(text), flush=True)

    def log_message(self, *args):
        pass


def main():
    server = HTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
