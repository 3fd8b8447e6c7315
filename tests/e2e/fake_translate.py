#!/usr/bin/env python3
"""A tiny stand-in for the web translation service and for an Ollama
server, on 127.0.0.1 only.

GET /translate_a/single?...&q=TEXT answers in the service's reply shape with
"번역 " put in front of every line of TEXT, so a translated page shows
plainly where its text came from. POST /api/chat answers in Ollama's reply
shape with a short markdown text (headings, bold and italic runs, bullets)
that quotes the start of the prompt's last line. Every request is logged to
stdout.
Usage: fake_translate.py PORTFILE [MODE]  (the chosen port is written there)

With a MODE the web translation answers over kept connections (HTTP/1.1)
and behaves as a hostile or distant service does:
  limit429   429 Too Many Requests (Retry-After: 2) when more than 2
             requests are in flight; a translation takes 20 ms
  reset4     the connection is reset in the middle of every 4th answer
  fail500    500 to every 3rd request
  dribble    the answer comes one byte each 100 ms
  closekept  each kept connection is closed 0-20 ms after its answer,
             without saying so
  split      plain answers, head and body in two writes without
             TCP_NODELAY (what http.server does anyway)
  remote     50 ms a round trip, 100 ms more for a new connection, with
             TCP_NODELAY, as a distant service over TLS
"""
import json
import random
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer, ThreadingHTTPServer

MODE = sys.argv[2] if len(sys.argv) > 2 else ""
LOCK = threading.Lock()
STATE = {"count": 0, "inflight": 0}


class Handler(BaseHTTPRequestHandler):
    def send_json(self, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def setup(self):
        super().setup()
        self.answered = 0
        if MODE == "remote":
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        text = query.get("q", [""])[0]
        lines = [l for l in text.replace("\r\n", "\n").split("\n") if l.strip()]
        out = " ".join("번역 " + l for l in lines)
        with LOCK:
            STATE["count"] += 1
            STATE["inflight"] += 1
            n, inflight = STATE["count"], STATE["inflight"]
        self.counted = True
        try:
            self.answer_get(n, inflight, [[[out, text, None, None, 1]], None, "en"])
        finally:
            self.uncount()
        self.answered += 1
        print("GET", url.path, repr(text), flush=True)

    # A request stops counting as in flight when its answer starts, as a
    # service's own count ends when its handler returns: the client may
    # have the answer, and send its next request, before this thread has
    # written the last byte.
    counted = False

    def uncount(self):
        if self.counted:
            self.counted = False
            with LOCK:
                STATE["inflight"] -= 1

    def send_response(self, code, message=None):
        self.uncount()
        super().send_response(code, message)

    def answer_get(self, n, inflight, value):
        if MODE == "limit429" and inflight > 2:
            body = b"Too Many Requests"
            self.send_response(429)
            self.send_header("Retry-After", "2")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if MODE == "limit429":
            time.sleep(0.02)  # the translation takes a moment
        if MODE == "fail500" and n % 3 == 0:
            body = b"Internal Server Error"
            self.send_response(500)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if MODE == "remote":
            time.sleep(0.05 if self.answered else 0.15)
        if MODE not in ("reset4", "dribble"):
            self.send_json(value)
            if MODE == "closekept":
                time.sleep(random.uniform(0, 0.02))
                self.close_connection = True
            return
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if MODE == "reset4" and n % 4 == 0:
            self.wfile.write(body[: len(body) // 2])
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()  # a reset, not an orderly end
            self.close_connection = True
            return
        for i in range(len(body)):
            if MODE == "dribble":
                time.sleep(0.1)
            self.wfile.write(body[i:i + 1])

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        request = json.loads(self.rfile.read(length) or b"{}")
        if url.path != "/api/chat":
            self.send_error(404)
            return
        prompt = request["messages"][-1]["content"]
        last = prompt.replace("\r", "\n").strip().split("\n")[-1][:60]
        answer = ("# 요약\n"
                  "## 핵심 내용\n"
                  "이 문서는 **짧은 보고서**이며 *날씨*와 팀의 작업을 다룬다.\n"
                  "* 첫째: 작업이 **일찍** 끝났다.\n"
                  "* 둘째: 모두 기분 좋게 귀가했다.\n"
                  "\n"
                  "### 원문 일부\n"
                  "> " + last + "\n"
                  "#### 끝\n")
        self.send_json({"model": request.get("model", ""), "message": {"role": "assistant", "content": answer},
                        "done": True})
        print("POST", url.path, repr(prompt), flush=True)

    def log_message(self, *args):
        pass


def main():
    if MODE:
        Handler.protocol_version = "HTTP/1.1"
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
    else:
        server = HTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
