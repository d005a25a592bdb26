// A sky of six textures, one face per pass in the order +z, -z, +x, -x, +y, -y; each face shows its
// texture unchanged.
Shader "RenderFX/Skybox" {
Properties {
	_FrontTex ("Front (+Z)", 2D) = "white" {}
	_BackTex ("Back (-Z)", 2D) = "white" {}
	_RightTex ("Right (+X)", 2D) = "white" {}
	_LeftTex ("Left (-X)", 2D) = "white" {}
	_UpTex ("Up (+Y)", 2D) = "white" {}
	_DownTex ("Down (-Y)", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Background" "RenderType"="Background" }
	Cull Off ZWrite Off Fog { Mode Off } Lighting Off
	BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord }
	Pass { SetTexture [_FrontTex] { combine texture } }
	Pass { SetTexture [_BackTex] { combine texture } }
	Pass { SetTexture [_RightTex] { combine texture } }
	Pass { SetTexture [_LeftTex] { combine texture } }
	Pass { SetTexture [_UpTex] { combine texture } }
	Pass { SetTexture [_DownTex] { combine texture } }
}
Fallback Off
}
