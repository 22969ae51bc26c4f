"""Stand-in for the company data server."""
