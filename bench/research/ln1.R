source("bench/research/local_noise.R")
for (b in c(8, 16, 32)) print(c(b = b, log_scale_null(b, 10000)))
