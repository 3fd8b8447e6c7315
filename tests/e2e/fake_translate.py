#!/usr/bin/env python3
"""A tiny stand-in for the web translation service and for an Ollama
server, on 127.0.0.1 only.

GET /translate_a/single?...&q=TEXT answers in the service's reply shape with
"번역 " put in front of every line of TEXT, so a translated page shows
plainly where its text came from. POST /api/chat answers in Ollama's reply
shape with a short markdown text (headings, bold and italic runs, bullets)
that quotes the start of the prompt's last line. Every request is logged to
stdout.
Usage: fake_translate.py PORTFILE  (the chosen port is written there)
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer


class Handler(BaseHTTPRequestHandler):
    def send_json(self, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        text = query.get("q", [""])[0]
        lines = [l for l in text.replace("\r\n", "\n").split("\n") if l.strip()]
        out = " ".join("번역 " + l for l in lines)
        self.send_json([[[out, text, None, None, 1]], None, "en"])
        print("GET", url.path, repr(text), flush=True)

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
    server = HTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1], "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
