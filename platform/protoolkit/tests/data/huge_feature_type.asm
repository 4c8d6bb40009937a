	{"type": "assembly", "features": [{"id": 1, "type": 18446744073709551615}]}
