// What the readers take from the runtime that Node.js 18 does not give every module: the Web Crypto API as the global
// `crypto` (acad-ts draws the identifiers of every drawing header it makes from it, in reading too). Imported first by
// every script here.
import { webcrypto } from 'node:crypto';

globalThis.crypto ??= webcrypto;
