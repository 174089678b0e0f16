"""Independent check of DXF files with ezdxf: model-space entity counts by type and audit findings, as JSON.

usage: ezdxf_check.py FILE...   prints one JSON object per file, one per line
"""
import collections
import json
import sys


def check(path):
    import ezdxf
    from ezdxf import recover
    result = {"path": path, "opened": False}
    try:
        try:
            doc = ezdxf.readfile(path)
            result["recovered"] = False
        except Exception:
            doc, _ = recover.readfile(path)
            result["recovered"] = True
    except Exception as error:  # not readable at all
        result["error"] = type(error).__name__ + ": " + str(error)[:200]
        return result
    result["opened"] = True
    counts = collections.Counter(e.dxftype() for e in doc.modelspace())
    result["entities"] = dict(counts)
    auditor = doc.audit()
    result["audit_errors"] = sorted({int(e.code) for e in auditor.errors})
    result["audit_fixes"] = sorted({int(e.code) for e in auditor.fixes})
    result["audit_messages"] = [e.message[:160] for e in list(auditor.errors)[:5] + list(auditor.fixes)[:5]]
    return result


if __name__ == "__main__":
    for path in sys.argv[1:]:
        try:
            result = check(path)
        except Exception as error:  # the checker itself failed on this file
            result = {"path": path, "opened": False, "error": type(error).__name__ + ": " + str(error)[:200]}
        print(json.dumps(result), flush=True)
