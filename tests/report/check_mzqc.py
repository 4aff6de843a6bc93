#!/usr/bin/env python3
"""Checks mzQC files: valid against the mzQC JSON schema, and every term they use
exists in the PSI-MS vocabulary under the same name, with a value of the type
the term declares.

usage: check_mzqc.py SCHEMA OBO FILE...
"""
import datetime
import json
import re
import sys

import jsonschema


def vocabulary(path):
    """Accession -> (name, value type or None, parents)."""
    terms, term = {}, None
    with open(path, encoding="utf-8") as obo:
        for line in obo:
            line = line.rstrip("\n")
            if line == "[Term]":
                term = {"parents": set(), "type": None}
            elif not line:
                if term and "id" in term:
                    terms[term["id"]] = (term.get("name"), term["type"], term["parents"])
                term = None
            elif term is not None:
                key, _, value = line.partition(": ")
                if key == "id":
                    term["id"] = value
                elif key == "name":
                    term["name"] = value
                elif key == "is_a":
                    term["parents"].add(value.split(" ")[0])
                elif key == "relationship" and value.startswith("has_value_type "):
                    term["type"] = value.split(" ")[1]
                elif key == "xref" and value.startswith("value-type:"):
                    term["type"] = re.sub(r"\\", "", value.split(" ")[0][len("value-type:"):])
    return terms


def of_type(value, xsd):
    if xsd in ("xsd:int", "xsd:integer", "xsd:long", "xsd:nonNegativeInteger", "xsd:positiveInteger"):
        return isinstance(value, int) and not isinstance(value, bool)
    if xsd in ("xsd:float", "xsd:double", "xsd:decimal"):
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if xsd == "xsd:string":
        return isinstance(value, str)
    if xsd == "xsd:dateTime":
        if not isinstance(value, str):
            return False
        datetime.datetime.fromisoformat(value.replace("Z", "+00:00"))
        return True
    if xsd == "xsd:boolean":
        return isinstance(value, bool)
    raise ValueError(f"value type {xsd} not known to this check")


def check_term(terms, param, where, problems):
    accession, name = param.get("accession"), param.get("name")
    if accession not in terms:
        problems.append(f"{where}: {accession} is no PSI-MS term")
        return
    known, xsd, parents = terms[accession]
    if name != known:
        problems.append(f"{where}: {accession} is named {known!r}, not {name!r}")
    if "value" not in param:
        return
    value = param["value"]
    if "MS:4000005" in parents:  # a table: columns of equal length
        if not isinstance(value, dict) or len({len(column) for column in value.values()}) != 1:
            problems.append(f"{where}: {accession} is a table, its value {value!r} is not")
        return
    values = value
    if "MS:4000004" in parents:  # an n-tuple
        if not isinstance(value, list) or not value:
            problems.append(f"{where}: {accession} is an n-tuple, its value {value!r} is not")
            return
    else:
        values = [value]
        if isinstance(value, (list, dict)):
            problems.append(f"{where}: {accession} takes a single value, not {value!r}")
            return
    if xsd is not None:
        for v in values:
            if not of_type(v, xsd):
                problems.append(f"{where}: {accession} takes {xsd}, not {v!r}")


def main():
    schema_path, obo_path, *files = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    terms = vocabulary(obo_path)
    problems = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        try:
            jsonschema.validate(doc, schema)
        except jsonschema.ValidationError as error:
            problems.append(f"{path}: not valid mzQC: {error.message}")
            continue
        for r, run in enumerate(doc["mzQC"].get("runQualities", [])):
            meta = run["metadata"]
            for i, input_file in enumerate(meta["inputFiles"]):
                check_term(terms, input_file["fileFormat"], f"{path}: input {i} format", problems)
                for p in input_file.get("fileProperties", []):
                    check_term(terms, p, f"{path}: input {i} property", problems)
            for s in meta["analysisSoftware"]:
                check_term(terms, s, f"{path}: software", problems)
            for m in run["qualityMetrics"]:
                check_term(terms, m, f"{path}: run {r} metric", problems)
    for problem in problems:
        print(problem)
    print(f"{len(files)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
